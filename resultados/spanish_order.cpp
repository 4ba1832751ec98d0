/*
 * Decides which of two names comes first for a Spanish reader: through ICU's collator where it is
 * built in and could be created, otherwise through name_key, with the raw bytes settling ties
 * either way.
 */
#include "resultados/spanish_order.h"

#include <string>

#include "resultados/pupil_name.h"

#ifdef TRIVEL_HAS_ICU
#include <unicode/coll.h>
#include <unicode/locid.h>
#include <unicode/stringpiece.h>
#endif

namespace resultados {

#ifdef TRIVEL_HAS_ICU
struct SpanishOrder::Collator {
    std::unique_ptr<icu::Collator> icu;
};

SpanishOrder::SpanishOrder() : collator_(std::make_unique<Collator>()) {
    UErrorCode status = U_ZERO_ERROR;
    collator_->icu.reset(icu::Collator::createInstance(icu::Locale("es"), status));
    // On failure the pointer is left null, which is what sends before() to the comparison by keys.
    if (U_FAILURE(status)) collator_->icu.reset();
}
#else
struct SpanishOrder::Collator {};

SpanishOrder::SpanishOrder() = default;
#endif

SpanishOrder::~SpanishOrder() = default;

bool SpanishOrder::before(std::string_view a, std::string_view b) const {
#ifdef TRIVEL_HAS_ICU
    if (collator_ != nullptr && collator_->icu != nullptr) {
        UErrorCode status = U_ZERO_ERROR;
        const UCollationResult order = collator_->icu->compareUTF8(
            icu::StringPiece(a.data(), static_cast<std::int32_t>(a.size())),
            icu::StringPiece(b.data(), static_cast<std::int32_t>(b.size())), status);
        if (U_SUCCESS(status) && order != UCOL_EQUAL) return order == UCOL_LESS;
        // Names the collator holds equal still get a fixed order, so that two different texts
        // never tie.
        if (U_SUCCESS(status)) return a < b;
    }
#endif
    const std::string key_a = name_key(a), key_b = name_key(b);
    return key_a != key_b ? key_a < key_b : a < b;
}

}  // namespace resultados
