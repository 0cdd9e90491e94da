# Real-console tests of grocer.exe under Wine in tmux.
