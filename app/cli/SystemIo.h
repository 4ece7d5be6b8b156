#pragma once
#include <QString>

#include <cstdio>

// What the terminal front end needs of the system's standard streams and descriptors. Each
// system has its side (PosixSystemIo.cpp, WinSystemIo.cpp); the rest of the front end writes
// and asks through these and never asks which system it runs on.

// Once at start, before anything is written. A reader that goes away (a closed pipe) must make
// a write fail, not end the program in the middle of a transfer; a terminal that can be asked
// to take the escape codes of colours and line redrawing is asked to (and left as it was found
// when the program ends normally).
void PrepareStandardStreams();

// Whether `stream` is a terminal that a user types answers into.
bool IsTerminalInput(FILE* stream);
// Whether `stream` is a terminal that takes the escape codes of colours and of redrawing a
// progress line; one that would print them as text is written to as a file is.
bool IsTerminalOutput(FILE* stream);
// Whether the environment leaves the kind of terminal unknown, so that its escape codes are
// not known either: on POSIX systems TERM names it, a Windows console needs no name.
bool TerminalKindUnknown();

// Writes `text` to `stream` and flushes it: as UTF-8 into files and pipes, and to a terminal in
// the form in which it shows every character.
void WriteText(FILE* stream, const QString& text);
// The same, straight to the stream's descriptor, past the stream's buffer and lock, which
// another thread may hold at this very moment: for the last words before the program ends at
// once. Gives up quietly when there is nowhere left to write.
void WriteStraightToOutput(FILE* stream, const QString& text);

// Closes a descriptor that no stream or file object has taken over.
void CloseDescriptor(int fd);
