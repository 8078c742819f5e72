// Stop alerts and the bundle's resource alert. Titles and texts are
// length-prefixed strings: the first byte counts exactly the characters that
// follow (so at most 255).
#pragma once

// A modal stop alert with one OK button; returns when it is closed. Also
// written to stderr as one line. Safe to call from any thread: headless and
// scripted providers never block.
void macStopAlert(const unsigned char* pstrTitle, const unsigned char* pstrText);

// Convenience for zero-terminated texts: cut to 255 characters and shown as above.
void macStopAlertC(const char* strTitle, const char* strText);

// Whether stop alerts are also written to stderr (they are unless told
// otherwise). A command-line tool that runs instrument code and says what
// went wrong in its own one line turns it off, so nothing is said twice.
void macSetAlertsOnStderr(bool bOn);

// The alert with the given resource id (QJ717: 128). Returns the number of the
// button pressed (1-based); any other value means cancel.
int macResourceAlert(int nAlertId);
