/*
 * Registers a LibTomCrypt cipher descriptor, then looks its index up by the descriptor's name.
 */
#include "security/CryptoSupport.h"

#include <tomcrypt.h>

namespace tovarin {

int cipherIndexOf(const ltc_cipher_descriptor& cipher) {
  if (register_cipher(&cipher) < 0) {
    return -1;
  }
  return find_cipher(cipher.name);
}

}  // namespace tovarin
