/*
 * Converts between the text fields of the host form, the stored host configuration and the strings
 * shown for hosts and test results. buildConfig turns typed fields into a configuration and
 * fieldsOf goes the other way, while the remaining functions check or describe single values. They
 * share no state, so they can be called in any order.
 */
#include "app/Views/Remote/HostForm.hpp"

#include <charconv>

namespace orvantis::HostForm
{

namespace
{

QString qText(const std::string& text)
{
    return QString::fromStdString(text);
}

}

std::int64_t port(const QString& portText)
{
    std::string text = portText.trimmed().toStdString();
    // std::from_chars accepts a leading minus but no plus, so the plus is dropped first: "+2222"
    // gives 2222.
    if (text.starts_with('+')) {
        text.erase(0, 1);
    }
    std::int64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The whole text has to be consumed: "80a" stops at the "a" and gives 22, and so do "0" and
    // "70000".
    if (text.empty() || error != std::errc() || end != text.data() + text.size() || value < 1 || value > 65535) {
        return 22;
    }
    return value;
}

bool hasHost(const QString& host)
{
    for (const QChar c : host) {
        if (c != QLatin1Char(' ') && c != QLatin1Char('\t')) {
            return true;
        }
    }
    return false;
}

RemoteHostConfig buildConfig(const Fields& fields, const std::optional<UUID>& editingID)
{
    RemoteHostConfig config;
    config.id = editingID.value_or(UUID::random());
    const QString host = fields.host.trimmed();
    const QString displayName = fields.displayName.trimmed();
    // A host left without a name is listed under its address: an empty name with host "prod-box"
    // gives "prod-box".
    config.displayName = (displayName.isEmpty() ? host : displayName).toStdString();
    config.host = host.toStdString();
    config.user = fields.user.trimmed().toStdString();
    config.identityFilePath = fields.identityFilePath.trimmed().toStdString();
    config.port = port(fields.portText);
    config.colorTag = "blue";
    config.hasStoredPassword = !fields.password.isEmpty();
    return config;
}

Fields fieldsOf(const RemoteHostConfig& host, const std::optional<std::string>& storedPassword)
{
    Fields fields;
    fields.displayName = qText(host.displayName);
    fields.host = qText(host.host);
    fields.user = qText(host.user);
    fields.portText = QString::number(host.port);
    fields.identityFilePath = qText(host.identityFilePath);
    // A password flagged as stored but not supplied leaves the field empty.
    fields.password = host.hasStoredPassword ? qText(storedPassword.value_or(std::string())) : QString();
    return fields;
}

bool isAlreadySaved(const SSHConfigEntry& entry, const std::vector<RemoteHostConfig>& saved)
{
    const QString alias = qText(entry.alias);
    const QString hostName = qText(entry.hostName);
    for (const RemoteHostConfig& host : saved) {
        const QString savedHost = qText(host.host);
        if (savedHost.compare(alias, Qt::CaseInsensitive) == 0 || savedHost.compare(hostName, Qt::CaseInsensitive) == 0) {
            return true;
        }
    }
    return false;
}

QString importDetail(const SSHConfigEntry& entry)
{
    const QString user = entry.user.empty() ? QString() : qText(entry.user) + QLatin1Char('@');
    return user + qText(entry.hostName) + QLatin1Char(':') + QString::number(entry.port);
}

QString savedHostDetail(const RemoteHostConfig& host)
{
    return qText(host.sshDestination()) + QLatin1Char(':') + QString::number(host.port);
}

QString testResultMessage(const ConnectionTestResult& result, ResolvedLanguage language)
{
    if (!result) {
        return qText(describeError(result.error()));
    }
    // An elapsed time of 42 and a summary "ok" give "Connected (42 ms): ok".
    const std::string_view opening = localized(language, "Połączono (", "Connected (");
    return QString::fromUtf8(opening.data(), static_cast<qsizetype>(opening.size())) + QString::number(result->elapsedMs)
        + QStringLiteral(" ms): ") + qText(result->summary);
}

}
