/*
 * Pins what the checked shared values hold after a reset, so that a changed default shows up here
 * and not in a distant test.
 */
#include "app/shared_values.h"

#include <gtest/gtest.h>

TEST(SharedValues, StartValues)
{
    // The shared values outlive a single test, so an earlier one may have changed them.
    reset_shared();
    const SharedValues& s = shared();
    EXPECT_EQ(s.setting_link, QStringLiteral("setting.ini"));
    EXPECT_EQ(s.logo_true, 1);
    EXPECT_EQ(s.pril_spis, 1);
    EXPECT_EQ(s.prilip_true, 0);
    EXPECT_EQ(s.open_folder, 1);
    EXPECT_EQ(s.rec_aktiv, 0);
    EXPECT_EQ(s.rec_ins_trec, 0);
    EXPECT_EQ(s.lostbit, 1);
    EXPECT_EQ(s.vkladka_spisok, QStringLiteral("local"));
    EXPECT_EQ(s.link_url, QString());
    EXPECT_EQ(s.volum_mis, 0);
    EXPECT_TRUE(s.select_station_name.is_empty());
    EXPECT_EQ(s.array_spisok, nullptr);
    EXPECT_EQ(s.header_play, nullptr);
}
