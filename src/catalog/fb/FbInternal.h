#pragma once

// Shared by the .cpp files of the Firebird layer only: it pulls in ibase.h, which the
// public headers keep out.

#include "catalog/fb/FbError.h"

#include <ibase.h>

#include <QByteArray>
#include <QString>

#include <memory>
#include <vector>

namespace FbDetail {

static_assert(sizeof(FB_API_HANDLE) == sizeof(quint32), "handles are kept as quint32");

// Throws FbError when the call that filled the vector failed.
inline void check(const ISC_STATUS *status)
{
    if (status[0] == 1 && status[1] != 0)
        throw FbError::fromStatus(status);
}

// An open transaction as its attachment and its statements see it.
struct TransactionState
{
    isc_tr_handle handle = 0;
};

// One attachment. Transactions and statements keep it alive so that they can tell that
// the attachment has gone (handle 0) instead of calling the client with a dead handle.
struct AttachmentLink
{
    isc_db_handle handle = 0;
    QString database;
    std::vector<std::weak_ptr<TransactionState>> transactions;
};

// Database, service and transaction parameter blocks.
class ParamBlock
{
public:
    explicit ParamBlock(char version) { m_bytes.append(version); }
    ParamBlock() = default;

    void addByte(char tag) { m_bytes.append(tag); }
    void addByte(char tag, char value)
    {
        m_bytes.append(tag);
        m_bytes.append(value);
    }
    // tag, one length byte, the bytes (DPB, attach SPB)
    void addString(char tag, const QByteArray &value, const char *what)
    {
        if (value.size() > 255)
            throw FbError(QStringLiteral("%1 is longer than 255 bytes").arg(QLatin1String(what)));
        m_bytes.append(tag);
        m_bytes.append(char(value.size()));
        m_bytes.append(value);
    }
    // tag, two length bytes (little endian), the bytes (service start SPB)
    void addString2(char tag, const QByteArray &value, const char *what)
    {
        if (value.size() > 65535)
            throw FbError(QStringLiteral("%1 is too long").arg(QLatin1String(what)));
        m_bytes.append(tag);
        m_bytes.append(char(value.size() & 0xFF));
        m_bytes.append(char((value.size() >> 8) & 0xFF));
        m_bytes.append(value);
    }
    // tag, four bytes (little endian), no length (service start SPB)
    void addInt32(char tag, quint32 value)
    {
        m_bytes.append(tag);
        for (int i = 0; i < 4; ++i)
            m_bytes.append(char((value >> (8 * i)) & 0xFF));
    }
    // tag, two length bytes, four bytes (items sent with a service query)
    void addInfoInt(char tag, quint32 value)
    {
        m_bytes.append(tag);
        m_bytes.append(char(4));
        m_bytes.append(char(0));
        for (int i = 0; i < 4; ++i)
            m_bytes.append(char((value >> (8 * i)) & 0xFF));
    }
    // tag, length byte 4, four bytes (DPB numbers)
    void addDpbInt(char tag, quint32 value)
    {
        m_bytes.append(tag);
        m_bytes.append(char(4));
        for (int i = 0; i < 4; ++i)
            m_bytes.append(char((value >> (8 * i)) & 0xFF));
    }

    const char *data() const { return m_bytes.constData(); }
    short size() const
    {
        if (m_bytes.size() > 32767)
            throw FbError(QStringLiteral("Parameter block is too long"));
        return short(m_bytes.size());
    }

private:
    QByteArray m_bytes;
};

// Little-endian integers in info answers.
inline int readInt(const char *p, int length)
{
    return int(isc_vax_integer(p, short(length)));
}

// Names, paths and passwords go to the client in the system's 8-bit encoding.
inline QByteArray systemBytes(const QString &text) { return text.toLocal8Bit(); }

} // namespace FbDetail
