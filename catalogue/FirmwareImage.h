#pragma once
#include "catalogue/FrameChain.h"

#include <QByteArray>
#include <QtGlobal>

#include <cstdint>

// The one image buffer the dialog owns; every carried image fits with room to spare.
inline constexpr int kImageBufferBytes = 524288;

// Converts the carried image for the logger type and mode into `buffer` (kImageBufferBytes
// long) and returns the number of bytes. 0 when there is no buffer, no image for the model in
// this mode, or the image text is refused; the buffer is then left as it was.
int LoadFirmwareImage(int nLoggerType, int bUseUSBPort, uint8_t* buffer);

// Converts hex text (two digits per byte, nothing else) into `buffer` from its start and returns
// the byte count. The text is checked whole before any byte is written, so a refused text
// (odd length, a character that is not a hex digit, more than kImageBufferBytes bytes) returns
// 0 with the buffer untouched. Reads exactly `length` characters; needs no terminating NUL.
int ConvertHexImage(const char* text, qint64 length, uint8_t* buffer);

// The bytes of one carried image, empty when there is no such resource or its text is refused.
QByteArray CarriedImageBytes(int resourceId);
