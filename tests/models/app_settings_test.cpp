// The declared settings make exactly the defaults every configuration file has held.
#include <gtest/gtest.h>

#include "models/app_settings.h"

using namespace pylon;

TEST(AppSettings, DefaultsKeepTheFilesKeysOrderAndTypes) {
  // The key order in this literal is part of what is checked, because the defaults must be written
  // in the same order as in existing configuration files.
  const Json expected = Json::parse(R"({
    "terminal": {"default_font_size": 13, "scrollback_lines": 10000, "scrollbar_width": 12,
      "copy_on_select": false, "show_toolbar": true, "color_mode": "full", "focus_highlight": true,
      "focus_follows_mouse": true, "dim_inactive_panes": true, "close_confirmation": "never",
      "goal_badge_opacity": 60, "goal_badge_font_size": 12, "shutdown_grace_seconds": 10,
      "shell_integration": true},
    "appearance": {"theme_mode": "system"},
    "window": {"settings_category": "", "restore_session": true, "start_mode": "last", "tray_enabled": false,
      "global_hotkey_enabled": false, "launch_at_startup": false},
    "ssh": {"keep_alive": true, "keep_alive_interval": 60, "keep_alive_count": 3, "key_storage": "app",
      "hosts": [], "default_args": ""},
    "snippets": {"items": []},
    "updates": {"check_frequency": "weekly", "source": "manifest", "pending_version": "", "last_checked": "",
      "channel": "stable", "environment": "", "env_urls": {}, "backup_keep_count": 1},
    "advanced": {"allow_self_signed_ssl": false}
  })");
  // dump() compares key order as well as values and types
  EXPECT_EQ(Settings::defaultTree().dump(), expected.dump());
  // 37 is the number of leaf settings above: 14 in terminal, 1 in appearance, 6 in window, 6 in
  // ssh, 1 in snippets, 8 in updates and 1 in advanced.
  EXPECT_EQ(Settings::all().size(), 37u);
}

TEST(AppSettings, ChoicesAndRangesForTheSettingsScreen) {
  // The choice names are returned in declaration order, and the comparison depends on that order.
  EXPECT_EQ(Settings::colorMode.choiceNames(), QStringList({"full", "mono"}));
  EXPECT_TRUE(Settings::startMode.allows("minimized"));
  // allows compares case-sensitively, so "Minimized" is refused although "minimized" is a choice.
  EXPECT_FALSE(Settings::startMode.allows("Minimized"));
  EXPECT_EQ(Settings::scrollbackLines.choiceValues(), QList<qint64>({1000, 5000, 10000, 50000}));
  // A setting declared without fixed choices returns an empty list, so the settings screen treats
  // its value as free within min and max.
  EXPECT_TRUE(Settings::defaultFontSize.choiceValues().isEmpty());
  // The opacity range is 30 to 100 inclusive, and its default of 60 lies inside it.
  EXPECT_EQ(Settings::goalBadgeOpacity.min, 30);
  EXPECT_EQ(Settings::goalBadgeOpacity.max, 100);
}
