#pragma once
#include "platform/SerialDevice.h"

#include <cstdint>
#include <memory>

// Where a tick's time goes on the line: handing the frame to the driver, and waiting for the
// logger's answer. Shared by every device the factory below makes.
struct SLineTimes {
    int64_t writeNs = 0;
    int64_t emptyReadNs = 0;  // reads that ran out of time: emptying the input
    int emptyReads = 0;
    int64_t answerReadNs = 0; // reads that got a byte: mostly the logger's answer
    int answerReads = 0;
    int64_t longestEmptyReadNs = 0;
    int64_t longestAnswerReadNs = 0;
    int64_t longestWriteNs = 0;
};

// Wraps the real serial device and adds the time of each read and write to `times`.
SerialDeviceFactory TimedSerialDeviceFactory(SerialDeviceFactory real, SLineTimes& times);
