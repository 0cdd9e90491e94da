// For the real-console tests of the Windows program: waits until the file named by its
// first argument appears, then gives the window of the screen the console shows the
// columns and rows of its other arguments, as a user resizing the window would (Wine's
// console does not follow its terminal's size), and removes the file to say it is done.
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <algorithm>
#include <string>

int main(int argc, char** argv) {
  if (argc != 4) return 2;
  const std::string signal = argv[1];
  const auto cols = static_cast<SHORT>(std::stoi(argv[2]));
  const auto rows = static_cast<SHORT>(std::stoi(argv[3]));
  while (::GetFileAttributesA(signal.c_str()) == INVALID_FILE_ATTRIBUTES)
    ::Sleep(20);
  const HANDLE screen =
      ::CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                    nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (screen == INVALID_HANDLE_VALUE) return 1;
  CONSOLE_SCREEN_BUFFER_INFO info{};
  ::GetConsoleScreenBufferInfo(screen, &info);
  const COORD size{std::max(info.dwSize.X, cols), std::max(info.dwSize.Y, rows)};
  const SMALL_RECT window{0, 0, static_cast<SHORT>(cols - 1), static_cast<SHORT>(rows - 1)};
  const bool resized =
      ::SetConsoleScreenBufferSize(screen, size) && ::SetConsoleWindowInfo(screen, TRUE, &window);
  ::CloseHandle(screen);
  ::DeleteFileA(signal.c_str());
  return resized ? 0 : 1;
}
