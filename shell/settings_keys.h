#pragma once

// Every section and key of setting.ini, in one place.
struct SettingKey {
    const char* section;
    const char* key; // UTF-8; the file stores it in Windows-1251
};

namespace keys {

// The options shown by the settings window, in the order they are read at start.
inline constexpr SettingKey k_logo_show{"start", "logo_show"};
inline constexpr SettingKey k_list_sticking{"list_radio", "prilipanie"};
inline constexpr SettingKey k_check_updates{"setting", "obnovlenie"};
inline constexpr SettingKey k_opacity{"setting", "prozrachnost"};
inline constexpr SettingKey k_sample_rate{"setting", "frez"};
inline constexpr SettingKey k_rec_folder{"setting", "rec_folder"};
inline constexpr SettingKey k_split_tracks{"setting", "delenie_trekov"};
inline constexpr SettingKey k_open_folder_rec{"setting", "open_folder_rec"};
inline constexpr SettingKey k_record_from_start{"setting", "zapis_s_nachala"};

// Window state.
inline constexpr SettingKey k_stuck{"Forms", "prilipanie"};
inline constexpr SettingKey k_control_left{"play_form", "left"};
inline constexpr SettingKey k_control_top{"play_form", "top"};
inline constexpr SettingKey k_list_left{"play_list_form", "left"};
inline constexpr SettingKey k_list_top{"play_list_form", "top"};
inline constexpr SettingKey k_list_height{"play_list", "Высота"};

// Playback.
inline constexpr SettingKey k_last_station{"Player", "Last_station"};
inline constexpr SettingKey k_sound_volume{"musik", "sound_volume"};

// The equalizer files hold one section with the keys "1" to "9".
inline constexpr const char* k_equalizer_section = "Equalizer";

} // namespace keys
