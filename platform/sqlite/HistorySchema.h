#pragma once

#include <span>

namespace korvane::platform::sqlite {

class SqliteConnection;

// The version this build writes, kept in PRAGMA user_version. 0 is a file
// with no history in it yet.
constexpr int HISTORY_SCHEMA_VERSION = 2;
// PRAGMA application_id of every file from version 2 on ("KVNe"); the step to 2 sets it.
constexpr int HISTORY_APPLICATION_ID = 0x4B564E65;

// Step i takes a file of version i to version i + 1. A new version appends a
// step; a released step is never changed.
std::span<const char* const> historyMigrations();

// Runs the steps from the file's version up to `version`, each in a
// transaction of its own with its version number, so a file stopped midway
// holds a whole version. Raises SqliteError.
void migrateHistory(SqliteConnection& connection, int version = HISTORY_SCHEMA_VERSION);

int historyVersion(SqliteConnection& connection);

} // namespace korvane::platform::sqlite
