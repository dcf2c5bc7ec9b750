// What the program does when SIGINT, SIGTERM or SIGHUP stops it: the files it was writing are
// removed and a progress line left open is ended, then the signal ends the program as it would
// have. Where the program ignores a signal or handles it otherwise, that stays so.
#pragma once

#include <string>

// Has a stop remove the file at path; returns the entry to hand to KeepOnStop once the file is
// to stay, or -1 when no entry was free (a stop then leaves the file behind).
int RemoveOnStop(const std::string &path);
void KeepOnStop(int entry);

// Whether standard error holds a progress line without its line end, which a stop ends.
void SetProgressLineOpen(bool open);

// A line a stop writes to standard error after ending the progress line: what the work had
// done by then ("frames written: 1-4", say). "" for none; a text longer than 1023 bytes is cut.
void SetStopNote(const std::string &note);
