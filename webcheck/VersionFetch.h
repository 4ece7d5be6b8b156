#pragma once
#include "webcheck/CheckReport.h"

#include <QByteArray>
#include <QString>

// The version file is a few kilobytes; a body beyond this is not ours and is not kept.
inline constexpr qint64 kMaxVersionFileBytes = 1024 * 1024;
// The body is taken in pieces of at most this size.
inline constexpr qint64 kFetchChunkBytes = 1024;

// The whole fetch, from the request to the body's last byte, gets this long. The file is a few
// kilobytes, so this is far beyond any real answer; a server that accepts the connection and
// then says nothing, or trickles, cannot keep the check thread and its socket for the session.
inline constexpr int kVersionFetchLimitMs = 30000;

// One GET of `url`, without cache, through the system's proxy settings, with certificates
// verified. On success `body` holds all bytes of the answer's body (a compressed transfer
// already unpacked), whatever the status code; they are decoded later, as a whole. Fails on a
// network, TLS or read error, on an address or a redirect that is not https, on a body over
// kMaxVersionFileBytes, and when the answer is not complete within `limitMs`; `body` is then
// empty. Either way `report` gets the status of the answer and, on failure, the step at which
// the fetch failed and the network layer's words for it.
// Runs its own event loop in the calling thread, which must not be inside another network
// operation of the same thread.
bool FetchVersionFile(const QString& url, QByteArray& body, SCheckReport& report,
                      int limitMs = kVersionFetchLimitMs);
