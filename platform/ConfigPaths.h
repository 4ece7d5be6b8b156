#pragma once
#include <QString>

// Per-user folders and files of Tarnwick, each ending in "Orvane Raduvavivov/Tarnwick". On
// Linux below $XDG_CONFIG_HOME (or ~/.config); on Windows below the user's local application
// data (%LOCALAPPDATA%).
QString TarnwickConfigDir();
// Folder of COM<n> links to device nodes and COM<n>.name descriptions.
QString PortDirectory();
// The Linux settings file in the registry's export text format (UserRegistry.h).
QString RegistryFilePath();
