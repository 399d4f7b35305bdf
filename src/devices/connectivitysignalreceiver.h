#pragma once

#include "connectivityrecords.h"

#include <QHash>
#include <QObject>
#include <QString>
#include <QTimer>
#include <functional>
#include <memory>

class QSocketNotifier;
struct sd_bus;
struct sd_bus_message;
struct sd_bus_slot;

// The connectivity manager's signals, received on a system-bus connection of their own (sd-bus)
// and read straight from the message: the signature, and the size of every array and string, are
// checked before anything is converted. QtDBus converts a message's strings and lists of strings
// as the message arrives, whatever their size, so these signals are kept off its connection.
// Only signals from the current owner of the service's name are taken; the owner is followed
// through the bus's NameOwnerChanged on this same connection, so it is always the owner as of the
// signal's place in the bus's order.
class ConnectivitySignalReceiver : public QObject
{
    Q_OBJECT
public:
    // `service` is the well-known name whose owner's signals on `path` and `interface` are taken.
    ConnectivitySignalReceiver(
        const QString &service, const QString &path, const QString &interface, QObject *parent);
    ~ConnectivitySignalReceiver() override;

    // Asks the bus for `member`'s signals (once per member); `signature` is what a record of it
    // is read from. The connection is opened on first use. False when the bus refused or is not
    // reachable (said in a line).
    bool subscribe(const QString &member, const QString &signature);

    // `done` runs once every message the bus queued for this connection before now has been
    // handled (the bus answers in order), unless `context` is gone first.
    void whenCaughtUp(QObject *context, std::function<void()> done);

    // One signal of a subscribed member, already known to come from the owner: its fields, its
    // values converted as `received` and `refused` describe them, and the refusal ("" none).
    // For this connection's own handling and the connectivity fuzzer.
    static QString read(
        sd_bus_message *message, const QString &expected, ConnectivitySignalFields *fields);

signals:
    // A subscribed signal from the name's owner. With the expected signature its values are
    // converted whole (they are within a record's bounds); with another, only when they fit the
    // error event's copy (else `valuesOmitted`).
    void received(const ConnectivitySignalFields &fields);
    // The expected signature, but more than a record holds: nothing of it was converted.
    void refused(const ConnectivitySignalFields &fields, const QString &refusal);

private:
    bool open();
    void close(const QString &why);
    bool addMatch(const QString &rule);
    void readOwner();
    void process();
    void rearm();
    void handle(sd_bus_message *message);

    QString m_service;
    QString m_path;
    QString m_interface;
    sd_bus *m_bus = nullptr;
    sd_bus_slot *m_filter = nullptr;
    std::unique_ptr<QSocketNotifier> m_readable;
    std::unique_ptr<QSocketNotifier> m_writable;
    QTimer m_timeout;
    bool m_failed = false;
    bool m_processing = false;
    // The unique name owning the service now ("" while none does).
    QString m_owner;
    // Subscribed members and the signature each record is read from.
    QHash<QString, QString> m_expected;
};
