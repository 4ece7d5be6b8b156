// The group a user must join for a device node, as the permission message names it.
#include "platform/SerialNode.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <grp.h>
#include <unistd.h>

namespace {

TEST(DeviceGroupName, IsTheGroupOfTheNodeBehindTheLinkAndEmptyWithoutOne)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString node = dir.filePath(QStringLiteral("ttyFAKE"));
    {
        QFile file(node);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    const QString link = dir.filePath(QStringLiteral("COM5"));
    ASSERT_TRUE(QFile::link(node, link));
    const struct group* own = ::getgrgid(::getegid()); // a new file takes the creator's group
    ASSERT_NE(own, nullptr);
    const QString ownGroup = QString::fromLocal8Bit(own->gr_name);

    const std::pair<QString, QString> cases[] = {
        {node, ownGroup},
        {link, ownGroup},
        {dir.filePath(QStringLiteral("missing")), QString()},
        {QString(), QString()},
    };
    for (const auto& [path, group] : cases)
        EXPECT_EQ(DeviceGroupName(path), group) << path.toStdString();
}

} // namespace
