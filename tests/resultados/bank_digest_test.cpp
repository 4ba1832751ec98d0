/*
 * Checks that bank_played keeps only the last part of a path and, where libcrypto is built in,
 * takes the SHA-256 of the contents handed to it.
 */
#include "resultados/bank_digest.h"

#include <gtest/gtest.h>

namespace {

TEST(BankPlayed, IsNamedByTheFileAloneAndTheSha256OfItsBytes) {
    const resultados::ClassStarted bank = resultados::bank_played("/srv/aula/bancos/1eso.gift", "abc");
    EXPECT_EQ(bank.bank, "1eso.gift");
#if TRIVEL_HAS_LIBCRYPTO
    EXPECT_EQ(bank.bank_sha256, "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
#else
    EXPECT_EQ(bank.bank_sha256, "");
#endif
    EXPECT_EQ(resultados::bank_played("banco.gift", "").bank, "banco.gift");
}

}  // namespace
