#pragma once

namespace team {

class Connection;

/// The version of the tables this program works with.
inline constexpr int kSchemaVersion = 2;

/// Creates the team's tables, or upgrades them to kSchemaVersion, in one transaction that
/// concurrent first connections take turns at. Throws Error: Problem::SchemaTooNew when a
/// newer program has upgraded them, Problem::Permission when this login may not create them.
void ensureSchema(Connection& connection, int version = kSchemaVersion);

/// The version the database holds; 0 before the first connection made the tables.
int schemaVersion(Connection& connection);

}  // namespace team
