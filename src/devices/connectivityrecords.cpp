/*
 * Copies a bus signal's header and arguments into plain fields, which each record carries, and
 * words the error for a signature mismatch.
 */
#include "connectivityrecords.h"

#include "dbusvalues.h"

#include <QDBusMessage>

ConnectivitySignalFields ConnectivitySignalFields::from(const QDBusMessage &message)
{
    ConnectivitySignalFields fields;
    fields.sender = message.service();
    fields.path = message.path();
    fields.interface = message.interface();
    fields.member = message.member();
    fields.signature = message.signature();
    const QVariantList arguments = message.arguments();
    fields.values.reserve(arguments.size());
    for (const QVariant &argument : arguments)
        fields.values.append(DbusValues::plain(argument));
    return fields;
}

// The received signature comes first, the expected one second; the quotes keep an empty signature
// visible.
QString ConnectivitySignalError::message() const
{
    return QStringLiteral("signal %1.%2 has signature \"%3\", expected \"%4\"")
        .arg(fields.interface, fields.member, fields.signature, expectedSignature);
}
