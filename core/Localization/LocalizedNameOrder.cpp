#include "core/Localization/LocalizedNameOrder.hpp"

#include <unicode/coll.h>
#include <unicode/locid.h>

namespace orvantis
{

LocalizedNameOrder::LocalizedNameOrder()
{
    // The C and POSIX locales map to en_US_POSIX, whose collation orders capitals before every small
    // letter: the root order keeps names case-insensitive there too.
    icu::Locale locale = icu::Locale::getDefault();
    if (std::string_view(locale.getVariant()) == "POSIX")
        locale = icu::Locale::getRoot();
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::Collator> collator(icu::Collator::createInstance(locale, status));
    if (U_SUCCESS(status) && collator) {
        // Secondary strength: base letters and accents count, case does not.
        collator->setStrength(icu::Collator::SECONDARY);
        collator_ = std::move(collator);
    }
}

LocalizedNameOrder::~LocalizedNameOrder() = default;

int LocalizedNameOrder::compare(std::string_view left, std::string_view right) const
{
    if (collator_) {
        UErrorCode status = U_ZERO_ERROR;
        const UCollationResult result
            = collator_->compareUTF8(icu::StringPiece(left.data(), static_cast<std::int32_t>(left.size())),
                icu::StringPiece(right.data(), static_cast<std::int32_t>(right.size())), status);
        if (U_SUCCESS(status))
            return static_cast<int>(result);
    }
    return left.compare(right);
}

}
