#pragma once
#include <QString>

// The maker's addresses. They are fixed at build time; only the version-file address can be
// moved, through the environment, so a test or a demonstration can serve its own file.
inline constexpr const char* kMakerWebAddress = "www.orvane-raduvavivov.example";
inline constexpr const char* kDownloadPageUrl = "https://www.orvane-raduvavivov.example/software/tarnwick/";
inline constexpr const char* kVersionFileUrl = "https://software.orvane-raduvavivov.example/pad/tarnwick.xml";
// A support e-mail address from the version file is trusted only inside this domain.
inline constexpr const char* kMakerDomain = "orvane-raduvavivov.example";
inline constexpr const char* kVersionUrlEnvVar = "TARNWICK_VERSION_URL";

// TARNWICK_VERSION_URL when it is set and not empty, else kVersionFileUrl. The version file
// is only ever fetched over https: any other value of the variable is refused with one line on
// stderr and gives an empty address, whose fetch fails like an unreachable server's.
QString VersionFileUrl();
