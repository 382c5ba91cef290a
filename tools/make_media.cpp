// Generates the game's sounds, musics, stage picture and clothing textures into a data directory:
//     make_media <data-dir>                 writes sounds/ musics/ stages/ clothing/
//     make_media --sheet <data-dir> <png>   renders a contact sheet of the clothing and the stage
// Fonts and the spoken announcer calls are added by tools/make_data.sh.
// The pieces live in tools/media/ and are compiled into this one program.
#include "media/clothing.cpp"
#include "media/music.cpp"
#include "media/sheet.cpp"
#include "media/sounds.cpp"
#include "media/stage.cpp"

#include <cstdio>
#include <exception>
#include <string>

int main(int argc, char** argv) {
    try {
        if (argc == 2) {
            const std::filesystem::path data = argv[1];
            media::makeSounds(data / "sounds");
            media::makeMusics(data / "musics");
            media::makeStage(data / "stages");
            media::makeClothing(data / "clothing");
            return 0;
        }
        if (argc == 4 && std::string(argv[1]) == "--sheet") {
            media::makeSheet(argv[2], argv[3]);
            return 0;
        }
        std::fprintf(stderr, "usage: make_media <data-dir> | make_media --sheet <data-dir> <png>\n");
        return 2;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "make_media: %s\n", e.what());
        return 1;
    }
}
