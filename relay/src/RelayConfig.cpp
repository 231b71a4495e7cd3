#include "RelayConfig.h"

#include <QDir>
#include <QProcessEnvironment>

#include <functional>

namespace relay {
namespace {

struct Setting {
    const char *flag;
    const char *env;
    const char *help;
    std::function<bool(RelayConfig &, const QString &)> apply;
};

bool toInt(const QString &text, int *out, int min, int max)
{
    bool ok = false;
    const int v = text.toInt(&ok);
    if (!ok || v < min || v > max)
        return false;
    *out = v;
    return true;
}

const QList<Setting> &settings()
{
    static const QList<Setting> list = {
        {"listen", "TESSIVO_RELAY_LISTEN", "address to listen on (default 127.0.0.1)",
         [](RelayConfig &c, const QString &v) { return c.listenAddress.setAddress(v); }},
        {"port", "TESSIVO_RELAY_PORT", "TCP port (default 8080; 0 picks a free one)",
         [](RelayConfig &c, const QString &v) {
             int p = 0;
             if (!toInt(v, &p, 0, 65535))
                 return false;
             c.port = quint16(p);
             return true;
         }},
        {"data-dir", "TESSIVO_RELAY_DATA_DIR", "folder for the SQLite database (default ./relay-data)",
         [](RelayConfig &c, const QString &v) { c.dataDir = v; return !v.isEmpty(); }},
        {"database-url", "TESSIVO_RELAY_DATABASE_URL",
         "sqlite:PATH or postgresql://USER:PASSWORD@HOST:PORT/DATABASE (default sqlite in the data folder)",
         [](RelayConfig &c, const QString &v) { c.databaseUrl = v; return true; }},
        {"monday-api-url", "TESSIVO_RELAY_MONDAY_API_URL", "monday GraphQL endpoint",
         [](RelayConfig &c, const QString &v) { c.mondayApiUrl = v; return !v.isEmpty(); }},
        {"monday-file-url", "TESSIVO_RELAY_MONDAY_FILE_URL", "monday file upload endpoint",
         [](RelayConfig &c, const QString &v) { c.mondayFileUrl = v; return !v.isEmpty(); }},
        {"max-body-bytes", "TESSIVO_RELAY_MAX_BODY_BYTES", "largest request body (default 52428800)",
         [](RelayConfig &c, const QString &v) {
             bool ok = false;
             const qint64 n = v.toLongLong(&ok);
             if (!ok || n < 1024)
                 return false;
             c.maxBodyBytes = n;
             return true;
         }},
        {"max-header-bytes", "TESSIVO_RELAY_MAX_HEADER_BYTES", "largest request line and headers (default 16384)",
         [](RelayConfig &c, const QString &v) { return toInt(v, &c.maxHeaderBytes, 512, 1 << 20); }},
        {"max-item-name", "TESSIVO_RELAY_MAX_ITEM_NAME",
         "longest item name in characters (default 0: any name within the body limit)",
         [](RelayConfig &c, const QString &v) { return toInt(v, &c.maxItemNameLength, 0, 1 << 30); }},
        {"client-rate", "TESSIVO_RELAY_CLIENT_RATE", "requests per minute per client address (default 600; 0 = off)",
         [](RelayConfig &c, const QString &v) { return toInt(v, &c.clientRatePerMinute, 0, 1 << 24); }},
        {"client-burst", "TESSIVO_RELAY_CLIENT_BURST", "burst per client address (default 120)",
         [](RelayConfig &c, const QString &v) { return toInt(v, &c.clientBurst, 1, 1 << 24); }},
        {"product-rate", "TESSIVO_RELAY_PRODUCT_RATE", "reports per minute per product (default 120; 0 = off)",
         [](RelayConfig &c, const QString &v) { return toInt(v, &c.productRatePerMinute, 0, 1 << 24); }},
        {"product-burst", "TESSIVO_RELAY_PRODUCT_BURST", "burst per product (default 30)",
         [](RelayConfig &c, const QString &v) { return toInt(v, &c.productBurst, 1, 1 << 24); }},
        {"upstream-timeout-ms", "TESSIVO_RELAY_UPSTREAM_TIMEOUT_MS", "time-out of a monday call (default 20000)",
         [](RelayConfig &c, const QString &v) { return toInt(v, &c.upstreamTimeoutMs, 100, 600000); }},
        {"request-timeout-ms", "TESSIVO_RELAY_REQUEST_TIMEOUT_MS", "time a client has to send a whole request (default 30000)",
         [](RelayConfig &c, const QString &v) { return toInt(v, &c.requestTimeoutMs, 100, 3600000); }},
        {"idle-timeout-ms", "TESSIVO_RELAY_IDLE_TIMEOUT_MS", "idle keep-alive connections close after it (default 60000)",
         [](RelayConfig &c, const QString &v) { return toInt(v, &c.idleTimeoutMs, 100, 3600000); }},
        {"pairing-window-s", "TESSIVO_RELAY_PAIRING_WINDOW_S", "an upload pairs with an item at most this old (default 120)",
         [](RelayConfig &c, const QString &v) { return toInt(v, &c.pairingWindowSeconds, 1, 86400); }},
        {"shutdown-grace-ms", "TESSIVO_RELAY_SHUTDOWN_GRACE_MS", "how long a stop waits for requests in flight (default 30000)",
         [](RelayConfig &c, const QString &v) { return toInt(v, &c.shutdownGraceMs, 0, 600000); }},
        {"trust-forwarded-for", "TESSIVO_RELAY_TRUST_FORWARDED_FOR",
         "1: take the client address from X-Forwarded-For (only behind your own reverse proxy)",
         [](RelayConfig &c, const QString &v) {
             c.trustForwardedFor = (v == QLatin1String("1") || v == QLatin1String("true"));
             return c.trustForwardedFor || v == QLatin1String("0") || v == QLatin1String("false");
         }},
    };
    return list;
}

} // namespace

QString RelayConfig::effectiveDatabaseUrl() const
{
    if (!databaseUrl.isEmpty())
        return databaseUrl;
    return QStringLiteral("sqlite:") + QDir(dataDir).absoluteFilePath(QStringLiteral("relay.sqlite"));
}

RelayConfig RelayConfig::fromEnvironmentAndArguments(const QStringList &arguments, QStringList *rest,
                                                     QStringList *errors)
{
    RelayConfig config;
    const QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const Setting &s : settings()) {
        const QString name = QString::fromLatin1(s.env);
        if (env.contains(name) && !s.apply(config, env.value(name)))
            errors->append(QStringLiteral("bad value for %1").arg(name));
    }
    for (int i = 0; i < arguments.size(); ++i) {
        const QString arg = arguments.at(i);
        if (!arg.startsWith(QLatin1String("--"))) {
            rest->append(arg);
            continue;
        }
        QString name = arg.mid(2);
        QString value;
        bool hasValue = false;
        if (const int eq = name.indexOf(QLatin1Char('=')); eq >= 0) {
            value = name.mid(eq + 1);
            name = name.left(eq);
            hasValue = true;
        }
        const Setting *found = nullptr;
        for (const Setting &s : settings()) {
            if (name == QLatin1String(s.flag))
                found = &s;
        }
        if (!found) {
            rest->append(arg);
            continue;
        }
        if (!hasValue) {
            if (i + 1 >= arguments.size()) {
                errors->append(QStringLiteral("--%1 needs a value").arg(name));
                continue;
            }
            value = arguments.at(++i);
        }
        if (!found->apply(config, value))
            errors->append(QStringLiteral("bad value for --%1").arg(name));
    }
    return config;
}

QString RelayConfig::usage()
{
    QString text;
    for (const Setting &s : settings()) {
        text += QStringLiteral("  --%1 VALUE  (%2)\n      %3\n")
                    .arg(QLatin1String(s.flag), QLatin1String(s.env), QLatin1String(s.help));
    }
    return text;
}

} // namespace relay
