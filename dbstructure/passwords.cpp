/*
 * Turns passwords into libsodium's self-describing hash strings and checks them; the prefix of the
 * stored text decides between hash verification and a plain comparison.
 */
#include "dbstructure/passwords.h"

#include <sodium.h>

namespace vocaris {

namespace {
bool Ready() {
  // sodium_init returns 1 when the library is already initialised, so only a negative result means
  // failure.
  static const bool ready = sodium_init() >= 0;
  return ready;
}
}  // namespace

QString HashPassword(const QString& password) {
  if (password.isEmpty() || !Ready()) return QString();
  const QByteArray utf8 = password.toUtf8();
  char out[crypto_pwhash_STRBYTES];
  if (crypto_pwhash_str(out, utf8.constData(), static_cast<unsigned long long>(utf8.size()),
                        crypto_pwhash_OPSLIMIT_INTERACTIVE, crypto_pwhash_MEMLIMIT_INTERACTIVE) != 0)
    return QString();
  return QString::fromLatin1(out);
}

bool IsPasswordHash(const QString& stored) { return stored.startsWith(QLatin1String("$argon2")); }

bool CheckPassword(const QString& password, const QString& stored) {
  if (stored.isEmpty()) return password.isEmpty();
  if (!Ready()) return false;
  const QByteArray utf8 = password.toUtf8();
  if (IsPasswordHash(stored)) {
    const QByteArray hash = stored.toLatin1();
    return crypto_pwhash_str_verify(hash.constData(), utf8.constData(),
                                    static_cast<unsigned long long>(utf8.size())) == 0;
  }
  const QByteArray clear = stored.toUtf8();
  // sodium_memcmp takes a single length, so the sizes must match first; its time does not tell
  // where the bytes differ.
  return clear.size() == utf8.size() && sodium_memcmp(clear.constData(), utf8.constData(), utf8.size()) == 0;
}

QString StoredPassword(const QString& value) {
  // Hashing a hash again would leave a value the password no longer matches.
  if (value.isEmpty() || IsPasswordHash(value)) return value;
  return HashPassword(value);
}

}  // namespace vocaris
