#pragma once
#include <QString>

// The version file is a few kilobytes; a body beyond this is not ours and is not kept.
inline constexpr qint64 kMaxVersionFileBytes = 1024 * 1024;
// The body is taken in pieces of at most this size.
inline constexpr qint64 kFetchChunkBytes = 1024;

// One GET of `url`, without cache, through the system's proxy settings, with certificates
// verified. On success `text` is the body as single-byte text (each chunk cut at its first zero
// byte) with every carriage return removed, whatever the status code. Fails on a network, TLS
// or read error, on a redirect to anything but https, and on a body over kMaxVersionFileBytes.
// Runs its own event loop in the calling thread, which must not be inside another network
// operation of the same thread.
bool FetchVersionFile(const QString& url, QString& text);
