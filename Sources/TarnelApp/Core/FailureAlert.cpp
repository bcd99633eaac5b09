/*
 * Builds the message of an alert for a failure caused by missing rights: the message, the
 * platform's admin group, and a usermod command for the current login.
 */
#include "TarnelApp/Core/FailureAlert.h"

#include "DudiVed/Base/Platform.h"
#include "TarnelApp/Core/Texts.h"

QString FailureAlert::withAdministratorHint(const QString& message, const QString& subject)
{
    const QString group = QLatin1String(DudiVed::Platform::adminGroup);
    return message + QStringLiteral("\n\n") + subject + QStringLiteral(" needs an admin account or membership in ")
        + group + QStringLiteral(":\nsudo usermod -a -G ") + group + QLatin1Char(' ')
        + Texts::fromUtf8(DudiVed::Platform::loginName());
}
