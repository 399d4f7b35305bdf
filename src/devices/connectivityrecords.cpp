/*
 * Copies a received D-Bus signal into plain fields and words the message of an error event. Both
 * copies share the header and differ in whether the values are limited.
 */
#include "connectivityrecords.h"

#include "dbusvalues.h"

#include <QDBusMessage>

namespace {

// Leaves `values` empty and `valuesOmitted` false; the callers fill them in.
ConnectivitySignalFields headerOf(const QDBusMessage &message)
{
    ConnectivitySignalFields fields;
    fields.sender = message.service();
    fields.path = message.path();
    fields.interface = message.interface();
    fields.member = message.member();
    fields.signature = message.signature();
    return fields;
}

} // namespace

ConnectivitySignalFields ConnectivitySignalFields::from(const QDBusMessage &message)
{
    ConnectivitySignalFields fields = headerOf(message);
    const QVariantList arguments = message.arguments();
    fields.values.reserve(arguments.size());
    for (const QVariant &argument : arguments)
        fields.values.append(DbusValues::plain(argument));
    return fields;
}

ConnectivitySignalFields ConnectivitySignalFields::from(const QDBusMessage &message, qint64 budget)
{
    ConnectivitySignalFields fields = headerOf(message);
    // One budget for all arguments: a signal of many small arguments is as large as one of a
    // single large one.
    const std::optional<QVariantList> all = DbusValues::plainWithin(message.arguments(), budget);
    // All or nothing: values beyond the budget are left out entirely, never cut short.
    if (all)
        fields.values = *all;
    else
        fields.valuesOmitted = true;
    return fields;
}

QString ConnectivitySignalError::message() const
{
    // The refusal goes first because a refused signal has the right signature; the other sentence
    // would read: has "a(ss)", expected "a(ss)".
    if (!refusal.isEmpty())
        return QStringLiteral("signal %1.%2 refused: %3")
            .arg(fields.interface, fields.member, refusal);
    return QStringLiteral("signal %1.%2 has signature \"%3\", expected \"%4\"")
        .arg(fields.interface, fields.member, fields.signature, expectedSignature);
}
