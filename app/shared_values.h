#pragma once

#include "app/value.h"

#include <QString>

class QImage;
class QWidget;
class StationCatalogue;

// The named values through which windows and services exchange data. One object for
// the whole process, touched on the UI thread only; writing a field tells nobody:
// whoever must react to a write does so itself, right after writing.
struct SharedValues {
    // Paths, set by the start-up path step.
    QString begin_link;                 // data folder, with a trailing separator
    QString pls_link;                   // the station list file
    QString setting_link = QStringLiteral("setting.ini"); // the settings file
    QString temp_link;                  // temporary folder, with a trailing separator
    QString temp_link_file;             // a file name in the temporary folder

    // Options published by the settings at start-up.
    QString frez;                       // output rate as text, "22000" or "44100"
    int logo_true = 1;                  // 1 = show the start-up logo
    int pril_spis = 1;                  // 1 = the list may stick to the control window
    int prilip_true = 0;                // 1 = the list is stuck now
    int obnovlenie = 0;                 // 1 = announce a newer version
    int prozrachnost = 0;               // window opacity chosen in the settings

    // Window handles: the two top-level windows that stick together.
    QWidget* header_play = nullptr;     // control window
    QWidget* header_spi = nullptr;      // station-list window

    QImage* vision = nullptr;           // the control window's spectrum picture
    QString status;                     // one-line status shown by the control window

    // The station being played.
    QString link_station;               // display name
    QString link_url_end;               // the station's whole links field
    QString link_url;                   // the one link chosen from it
    QString link_rec;                   // the URL being opened (and recorded)
    QString name_station;               // the name as stored in its record
    QString trec_name;                  // current track title, safe for file names

    // Recording.
    int rec_aktiv = 0;                  // non-zero while the user wants a recording
    QString folder_rec;                 // record folder
    int delit_trek = 0;                 // 1 = name the first file after the title
    int open_folder = 1;                // 1 = open the record folder at the end
    int zapis_s_nachala = 1;            // 1 = a recording starts at the song's first note
    QString save_rec;                   // file being recorded
    int rec_ins_trec = 0;               // 1 while a track change is carried out

    // Station list.
    QString folder_open;                // open catalogue folder ("" = root)
    QString select_station;             // text of the selected row
    Value select_station_name;          // selected row index, or the restored name
    QString select_link_st;             // links field of the selected station
    const StationCatalogue* array_spisok = nullptr; // the catalogue's records, unset until published
    QString vkladka_spisok = QStringLiteral("local");
    int lostbit = 1;                    // preferred link number (from 1)
    QString spisbit;                    // link names of the station, one per line
    QString spisbitname;                // name of the link being played
    int volum_mis = 0;                  // last volume level in percent

    QString def_equlizer;               // equalizer file that slider changes go to
};

// The one registry of the process.
SharedValues& shared();

// Puts every value back to its start value (tests start each case from scratch).
void reset_shared();
