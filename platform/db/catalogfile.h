#pragma once

#include "platform/db/database.h"

#include <QString>

// Catalogue files and their passwords, shared by the program and the automation
// library. A catalogue protected only by the built-in default password is a
// plain database file (that password gives no secrecy); any other password is
// the file's encryption key.
namespace tarnell::db {

// Where the built-in default catalogue password lives in the per-user settings.
inline constexpr char kDefaultPasswordSection[] = "General";
inline constexpr char kDefaultPasswordKey[] = "DefaultCatalogPassword";

// The built-in default catalogue password. Never show, log or put it in a message.
QString defaultCatalogPassword();

// True when the password stands for the default one (empty, or equal to it).
bool isDefaultPassword(const QString& password);

// True when the file may not be changed: the user may not write it or its
// folder (where the engine makes its journal), or (for root, who may write
// anything) one of them has no write permission bit at all. False when the
// file's attributes cannot be read.
bool isWriteProtected(const QString& path);

// Opens a catalogue file with a password; an empty password stands for the
// default. A password that does not open the file is kWrongPassword.
void openCatalog(Connection& connection, const QString& path, const QString& password, Access access);

// Gives the catalogue a new password (empty: the default) after checking the old
// one. A copy protected by the new password is written beside the file and
// renamed over it, so the catalogue is never lost half-way. No other
// connection may use the file meanwhile: the file is locked for the change.
// A write-protected file is refused.
void changeCatalogPassword(const QString& path, const QString& oldPassword, const QString& newPassword);

} // namespace tarnell::db
