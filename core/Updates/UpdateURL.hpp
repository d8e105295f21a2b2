#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace orvantis
{

// An absolute web address as the updater reads it: the text as given plus the parts it judges.
class UpdateURL
{
public:
    // Absent when the text is not an absolute URL (no scheme, blanks inside, bad host or port).
    static std::optional<UpdateURL> parse(std::string_view text);

    // The text as given.
    const std::string& absoluteString() const { return text_; }
    // Lower-cased scheme and host; the host is empty for URLs that have none.
    const std::string& scheme() const { return scheme_; }
    const std::string& host() const { return host_; }
    // The path's last segment, percent-decoded, trailing slashes ignored; "/" for a bare "/" path,
    // empty without a path.
    std::string lastPathComponent() const;

    friend bool operator==(const UpdateURL& a, const UpdateURL& b) { return a.text_ == b.text_; }

private:
    std::string text_;
    std::string scheme_;
    std::string host_;
    std::string path_;
};

}
