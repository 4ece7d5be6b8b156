#pragma once
#include <QString>

#include <cstdio>
#include <functional>

// Reads a y/n answer from `in` after the question was written. End of input, an interrupted
// read or a stop signal is No; any other line is asked again through `write`.
bool ReadYesNoAnswer(FILE* in, const std::function<void(const QString&)>& write);
