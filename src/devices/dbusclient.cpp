/*
 * Hands out Qt's shared system bus connection, opened on first use.
 */
#include "dbusclient.h"

QDBusConnection DbusClient::connection()
{
    return QDBusConnection::systemBus();
}
