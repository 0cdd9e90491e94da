"""What the real-terminal tests share of the program: where it and the sample database
are, the texts of its screens that they wait for, and the way from start-up to the main
menu."""

import os

GROCER = os.environ.get("GROCER_BIN", "")
EXAMPLES = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "examples")

PICKER = "Use arrow keys to view or select previous grocery dates"
DATE_PROMPT = "Hit <ENTER> To Accept Selected Date Or"
MENU = "Enter The Number Of The Desired Function."
CONTINUE = "Hit ENTER to continue..."
FORM = "[Create A New Grocery List]"
QUESTIONS = {"8": "Output Data File to Screen or Printer ?",
             "4": "Output Grocery List to Screen or Printer ?"}


def to_menu(t, date=None):
    """From start-up to the main menu, Enter in the picker: the date it offers accepted
    with Enter, or the date typed (its eighth character ends the entry). Returns the
    menu's screen."""
    t.wait_for(PICKER)
    t.keys("Enter")
    t.wait_for(DATE_PROMPT)
    if date:
        t.type(date)
    else:
        t.keys("Enter")
    return t.wait_for(MENU)
