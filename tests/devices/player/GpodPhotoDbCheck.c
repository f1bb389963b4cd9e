/* A test-only program: libgpod, the other writer of the players' photo database, reads a
 * database or writes one, so that tests can check our reader and writer against it.
 *   gpod_photodb_check read MOUNTPOINT
 *       prints "photos N", "albums N" (the master album included), then "album NAME MEMBERS" for
 *       each album in order.
 *   gpod_photodb_check write MOUNTPOINT PICTURE...
 *       writes the pictures into a new photo database; they are in its master album only.
 * GLib warnings are fatal: libgpod only warns about a rendering it does not expect. */
#include <gpod/itdb.h>

#include <stdio.h>
#include <string.h>

static int Read(const char* mountpoint) {
    GError* error = NULL;
    Itdb_PhotoDB* db = itdb_photodb_parse(mountpoint, &error);
    if (!db) {
        fprintf(stderr, "parse failed: %s\n", error ? error->message : "?");
        return 1;
    }
    printf("photos %u\n", g_list_length(db->photos));
    printf("albums %u\n", g_list_length(db->photoalbums));
    for (GList* a = db->photoalbums; a; a = a->next) {
        Itdb_PhotoAlbum* album = a->data;
        printf("album %s %u\n", album->name ? album->name : "", g_list_length(album->members));
    }
    itdb_photodb_free(db);
    return 0;
}

static int Write(const char* mountpoint, int count, char** pictures) {
    GError* error = NULL;
    Itdb_PhotoDB* db = itdb_photodb_create(mountpoint);
    for (int i = 0; i < count; ++i) {
        Itdb_Artwork* photo = itdb_photodb_add_photo(db, pictures[i], -1, 0, &error);
        if (!photo) {
            fprintf(stderr, "add failed: %s\n", error ? error->message : "?");
            return 1;
        }
    }
    if (!itdb_photodb_write(db, &error)) {
        fprintf(stderr, "write failed: %s\n", error ? error->message : "?");
        return 1;
    }
    itdb_photodb_free(db);
    return 0;
}

int main(int argc, char** argv) {
    g_log_set_always_fatal(G_LOG_LEVEL_WARNING | G_LOG_LEVEL_CRITICAL);
    if (argc == 3 && strcmp(argv[1], "read") == 0) {
        return Read(argv[2]);
    }
    if (argc >= 4 && strcmp(argv[1], "write") == 0) {
        return Write(argv[2], argc - 3, argv + 3);
    }
    fprintf(stderr, "usage: %s read MOUNTPOINT | write MOUNTPOINT PICTURE...\n", argv[0]);
    return 2;
}
