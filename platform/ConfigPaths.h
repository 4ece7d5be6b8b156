#pragma once
#include <QString>

// Per-user folders and files of Tarnwick: $XDG_CONFIG_HOME (or ~/.config) followed by
// "Orvane Raduvavivov/Tarnwick".
QString TarnwickConfigDir();
// Folder of COM<n> links to device nodes and COM<n>.name descriptions.
QString PortDirectory();
// The settings file in the registry's export text format.
QString RegistryFilePath();
