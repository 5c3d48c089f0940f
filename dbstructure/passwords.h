#pragma once
// Passwords of pupils, tutors, the supervisor and the administrator are kept
// only as salted hashes. Every program that sets, checks or copies one goes
// through these routines.

#include <QString>

namespace vocaris {

// A salted hash of the password (Argon2id, self-describing text of at most
// 128 characters); an empty password stays empty, meaning "no password".
QString HashPassword(const QString& password);

// Whether `password` matches what is stored: a hash made by HashPassword, an
// empty value (no password: only the empty password matches), or a value left
// in the clear by an older installation.
bool CheckPassword(const QString& password, const QString& stored);

bool IsPasswordHash(const QString& stored);

// The stored form of a value that may still be in the clear: hashes stay as
// they are, anything else is hashed.
QString StoredPassword(const QString& value);

}  // namespace vocaris
