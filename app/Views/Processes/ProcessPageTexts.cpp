/*
 * Composes the Polish and English wording of the termination and administrator prompts, and
 * filters text that comes from outside the application. The messages take the process through
 * nameAndPid and the user name through visible, so both are filtered before they are joined to the
 * sentence. visible and pasteSafe share one replacement loop and differ in the rule they hand it.
 * Nothing is stored; the language is an argument of each prompt function.
 */
#include "app/Views/Processes/ProcessPageTexts.hpp"

#include "app/Design/QtText.hpp"

namespace orvantis::ProcessPageTexts {

namespace {

constexpr char16_t replacement = u'\uFFFD';

// Covers C0, DEL and C1, so line feed and tab count as controls; the no-break space at 0xA0 is
// just outside the range.
bool isControl(char32_t c)
{
    return c < 0x20 || (c >= 0x7F && c <= 0x9F);
}

// The Arabic letter mark, the left-to-right and right-to-left marks, the embeddings and overrides,
// and the isolates: characters that are invisible themselves but change the order in which their
// neighbours are shown.
bool isBidiControl(char32_t c)
{
    return c == 0x061C || c == 0x200E || c == 0x200F || (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069);
}

// Replaces unit for unit, so the result has the length of the decoded text and the reserved room
// is enough. The rule must match characters inside the BMP and no surrogates, or half of a pair
// would be replaced.
template <typename Rule>
QString replaced(std::string_view utf8, Rule rule)
{
    // The size is passed because a string_view need not end in a null. Malformed UTF-8 is turned
    // into U+FFFD by Qt's own decoding.
    const QString text = QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
    QString out;
    out.reserve(text.size());
    // All the replaced characters are in the BMP, so surrogate pairs pass through untouched.
    for (QChar c : text)
        out.append(rule(c.unicode()) ? QChar(replacement) : c);
    return out;
}

bool polish(ResolvedLanguage lang)
{
    return lang == ResolvedLanguage::pl;
}

// The name is filtered before the PID is appended, so a name containing a line feed still yields
// one line with the number at its end.
QString nameAndPid(const ProcessEntry& entry)
{
    return visible(entry.name) + QStringLiteral(" (PID ") + QString::number(entry.pid) + QLatin1Char(')');
}

}

QString visible(std::string_view utf8)
{
    return replaced(utf8, [](char32_t c) { return isControl(c) || isBidiControl(c); });
}

// Bidi characters are kept here, since replacing them would make the pasted path name a different
// file.
QString pasteSafe(std::string_view utf8)
{
    return replaced(utf8, isControl);
}

// The group question comes first, then force picks the wording. The title names no process; that
// is left to confirmationMessage, which should be given the same two flags.
QString confirmationTitle(ResolvedLanguage lang, bool force, bool group)
{
    const bool pl = polish(lang);
    if (group)
        return force ? qText(pl ? "Wymusić zakończenie całej grupy procesów?" : "Force quit entire process group?")
                     : qText(pl ? "Zakończyć całą grupę procesów?" : "Terminate entire process group?");
    return force ? qText(pl ? "Wymusić zakończenie procesu?" : "Force quit process?")
                 : qText(pl ? "Zakończyć proces?" : "Terminate process?");
}

// descendants is read for a group alone and excludes the process itself, which the sentence names
// separately: a parent with 4 descendants reads as its name and PID, then "and 4 child processes".
QString confirmationMessage(ResolvedLanguage lang, const ProcessEntry& entry, bool force, bool group,
                            std::int64_t descendants)
{
    const bool pl = polish(lang);
    const QString who = nameAndPid(entry);
    const QString n = QString::number(descendants);
    // The single-process texts return from this block, so everything below it speaks of a group.
    if (!group) {
        if (force)
            return pl ? qText("Sygnał SIGKILL natychmiast zamknie proces ") + who + qText(" bez zapisu niezapisanych danych.")
                      : QStringLiteral("SIGKILL will immediately terminate ") + who + QStringLiteral(" without saving unsaved data.");
        return pl ? qText("Czy na pewno chcesz zakończyć proces ") + who + QStringLiteral("?")
                  : QStringLiteral("Are you sure you want to terminate ") + who + QStringLiteral("?");
    }
    if (force)
        return pl ? qText("Sygnał SIGKILL natychmiast zamknie ") + who + qText(" oraz ") + n
                        + qText(" procesów podrzędnych bez zapisu danych.")
                  : QStringLiteral("SIGKILL will immediately terminate ") + who + QStringLiteral(" and ") + n
                        + QStringLiteral(" child processes without saving data.");
    return pl ? qText("Czy na pewno chcesz zakończyć ") + who + qText(" wraz z ") + n + qText(" procesami podrzędnymi?")
              : QStringLiteral("Are you sure you want to terminate ") + who + QStringLiteral(" along with ") + n
                    + QStringLiteral(" child processes?");
}

QString adminTitle(ResolvedLanguage lang)
{
    return qText(polish(lang) ? "Wymagane uprawnienia administratora" : "Administrator Privileges Required");
}

// Names the owner, because the account is the reason the prompt gives for needing an
// administrator.
QString adminTerminationMessage(ResolvedLanguage lang, const ProcessEntry& entry)
{
    const QString user = visible(entry.userName);
    if (polish(lang))
        return qText("Proces ") + nameAndPid(entry) + qText(" należy do użytkownika „") + user
            + qText("”. Czy chcesz autoryzować zakończenie jako administrator?");
    return QStringLiteral("Process ") + nameAndPid(entry) + qText(" belongs to user “") + user
        + qText("”. Do you want to authenticate as administrator to terminate it?");
}

// Gives one of two reasons. For the user's own process it is the raised priority, as Linux lets
// users raise a nice value but restricts lowering it; otherwise it is the foreign owner, who is
// then named.
QString adminPriorityMessage(ResolvedLanguage lang, const ProcessEntry& entry, ProcessPriorityTier tier,
                             bool ownProcess)
{
    const QString tierTitle = qText(localizedTitle(tier, lang));
    const QString who = nameAndPid(entry);
    // This wording speaks of raising the priority whatever the tier, so the caller should set
    // ownProcess just for a change that lowers the nice value.
    if (ownProcess) {
        if (polish(lang))
            return qText("Linux wymaga uprawnień administratora, aby podnieść priorytet (obniżyć wartość nice) procesu ")
                + who + qText(" do poziomu ") + tierTitle
                + qText(" — nawet dla Twoich własnych procesów. Czy chcesz autoryzować zmianę?");
        return qText("Linux requires administrator privileges to raise the priority (lower nice value) of ") + who
            + qText(" to ") + tierTitle + qText(" — even for your own processes. Authenticate to apply?");
    }
    const QString user = visible(entry.userName);
    if (polish(lang))
        return qText("Zmiana priorytetu procesu ") + who + qText(" (użytkownik „") + user + qText("”) na ") + tierTitle
            + qText(" wymaga uprawnień administratora. Czy chcesz autoryzować?");
    return qText("Changing priority of ") + who + qText(" (user “") + user + qText("”) to ") + tierTitle
        + qText(" requires administrator privileges. Authenticate to apply?");
}

}
