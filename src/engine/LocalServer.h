#pragma once

#include <QString>

#include <functional>

// How the safety operations reach the server that holds the database files of this
// machine. They never attach to a bare file path: on POSIX that would start an engine
// inside this program beside the running server, both writing the same file.
namespace LocalServer {

// Events between copied chunks and service lines, at most this often.
constexpr int PumpIntervalMs = 50;

// The server the services manager and the attachments go to: the stored server name, or
// "localhost" when it is empty or "local" (in any letter case).
QString ServicesServer(const QString &serverName);
// The connection string of a file of this machine through that server.
QString ConnectionOf(const QString &serverName, const QString &localPath);
// A file of this machine that a connection string names: an absolute path. Anything else
// (an alias such as VuvuraZOR) names no file here.
bool IsLocalFile(const QString &path);
// Events between the lines a service sends (validation, backup, restore): the window stays
// alive, the service's time is not spent in the event loop. Empty without a pump.
std::function<void()> ServicesPump(const std::function<void()> &pump);

} // namespace LocalServer
