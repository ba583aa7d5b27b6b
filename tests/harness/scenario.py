"""The program's whole sequence as a user sees it, written once and run
against each way of showing its message boxes (boxes.py, and WineBoxes)."""

from harness.wait import wait_for

BRIGHT_WHITE = 97
BLUE, GREEN, DARK_YELLOW = 44, 42, 43
TAUNT = "merong ddddd"


def taunt_on_console(term, before, background):
    """The console's first line reads `before` then the taunt, bright white on
    the background, with nothing else on screen and the cursor after it."""
    if term.modes()["alternate"]:
        return None
    screen = term.screen()
    if screen.text(0).rstrip() != before + TAUNT:
        return None
    if screen.colours(0, len(before), len(TAUNT)) != {(BRIGHT_WHITE, background)}:
        return None
    if any(screen.text(r).strip() for r in range(1, term.rows)):
        return None
    if term.cursor() != (len(before) + len(TAUNT), 0):
        return None
    return screen


def run_sequence(test, term, boxes, greeting, dismissals, sleeps=None):
    """Greeting, three stages, then a "merong" box after each dismissal."""
    run_to_taunting(test, term, boxes, greeting, sleeps)
    count = 2
    for how in dismissals:
        boxes.dismiss(how)
        count += 1
        boxes.wait(count, "merong")
    test.assertTrue(term.alive())


def run_to_taunting(test, term, boxes, greeting, sleeps=None):
    """Greeting, three stages, then the first "merong" box. With `sleeps`
    (HeldSleeps), each stage is let go on once it has been seen; else it
    must be seen within its two seconds."""
    boxes.wait(1, greeting)
    boxes.dismiss("Enter")

    # The taunt after the prompt's output, which keeps its own colours; then
    # each clear empties the screen and the next taunt starts at the top.
    def console():
        return f"{term.screen().all_text()}\n(cursor at {term.cursor()}, {term.modes()})"

    for n, before, colour in [(1, "prompt> ", BLUE), (2, "", GREEN), (3, "", DARK_YELLOW)]:
        screen = wait_for(f"stage {n}", lambda: taunt_on_console(term, before, colour),
                          timeout=10 if n == 1 or sleeps else 5, seen=console)
        if n == 1:
            test.assertEqual(screen.colours(0, 0, len("prompt> ")), {(None, None)})
        if sleeps:
            sleeps.let_go(n)
    boxes.wait(2, "merong")
