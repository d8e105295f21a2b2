#pragma once

#include "core/Localization/AppLanguage.hpp"
#include "core/Remote/RemoteHostModels.hpp"
#include "core/Remote/SSHConfigParser.hpp"
#include "core/Remote/TelemetryBackend.hpp"

#include <QString>

#include <cstdint>
#include <optional>
#include <vector>

namespace orvantis::HostForm
{

// The host sheet's form as typed.
struct Fields {
    QString displayName;
    QString host;
    QString user;
    QString portText = QStringLiteral("22");
    QString identityFilePath;
    QString password;
};

// The port typed, or 22 when it is empty, not a decimal number (a leading "+" or "-" allowed) or
// outside 1 to 65535.
std::int64_t port(const QString& portText);
// Test, Save and Connect need a host that is more than spaces and tabs.
bool hasHost(const QString& host);
// The host the form describes: trimmed texts, the edited host's id or a new one, colour tag "blue", a
// stored password exactly when the password field is not empty (it is never trimmed).
RemoteHostConfig buildConfig(const Fields& fields, const std::optional<UUID>& editingID);
// The form showing a saved host; the password is the stored one when it has one.
Fields fieldsOf(const RemoteHostConfig& host, const std::optional<std::string>& storedPassword);
// An import entry counts as saved when a saved host's host is its alias or its host name, in any case.
bool isAlreadySaved(const SSHConfigEntry& entry, const std::vector<RemoteHostConfig>& saved);
// "user@host:port" of an import row, "destination:port" of a saved-host row.
QString importDetail(const SSHConfigEntry& entry);
QString savedHostDetail(const RemoteHostConfig& host);
// The status row's text: "Connected (N ms): summary", or the backend's error text in both languages.
QString testResultMessage(const ConnectionTestResult& result, ResolvedLanguage language);

}
