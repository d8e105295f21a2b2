#pragma once

#include <unicode/uversion.h>

#include <memory>
#include <string_view>

U_NAMESPACE_BEGIN
class Collator;
U_NAMESPACE_END

namespace orvantis
{

// Compares names the way the user's locale orders them: case does not count, diacritics do.
// Make one per sort; it is not meant to be shared between threads.
class LocalizedNameOrder
{
public:
    LocalizedNameOrder();
    ~LocalizedNameOrder();
    LocalizedNameOrder(const LocalizedNameOrder&) = delete;
    LocalizedNameOrder& operator=(const LocalizedNameOrder&) = delete;

    // Negative, zero or positive as left sorts before, with or after right.
    int compare(std::string_view left, std::string_view right) const;
    bool less(std::string_view left, std::string_view right) const { return compare(left, right) < 0; }

private:
    std::unique_ptr<icu::Collator> collator_;
};

}
