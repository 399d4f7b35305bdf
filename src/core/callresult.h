#pragma once

#include <QString>
#include <functional>
#include <optional>

// The outcome of one asynchronous call to an outside service (the connectivity manager,
// NetworkManager): a value, or the error's name (a D-Bus error name, or one of the shell's own
// when the call never got an answer or the answer had the wrong shape) with its message.
template<typename T>
struct CallResult
{
    std::optional<T> value;
    QString errorName;
    QString errorMessage;

    bool ok() const { return value.has_value(); }
    // What the user is shown: the name, then ": " and the message when there is one.
    QString errorText() const
    {
        return errorMessage.isEmpty() ? errorName : errorName + QStringLiteral(": ") + errorMessage;
    }

    static CallResult success(T v) { return { std::move(v), {}, {} }; }
    static CallResult failure(QString name, QString message)
    {
        return { std::nullopt, std::move(name), std::move(message) };
    }
};

template<typename T>
using ResultCallback = std::function<void(const CallResult<T> &)>;
