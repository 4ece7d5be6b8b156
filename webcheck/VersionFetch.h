#pragma once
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
// verified. On success `text` is the body as single-byte text (each chunk cut at its first zero
// byte) with every carriage return removed, whatever the status code. Fails on a network, TLS
// or read error, on an address or a redirect that is not https, on a body over
// kMaxVersionFileBytes, and when the answer is not complete within `limitMs`.
// Runs its own event loop in the calling thread, which must not be inside another network
// operation of the same thread.
bool FetchVersionFile(const QString& url, QString& text, int limitMs = kVersionFetchLimitMs);
