/* Lists the disks of a Tarnell catalogue: listdisks CATALOGUE [PASSWORD] */
#include <TarnellAutomation/tarnellautomation_c.h>

#include <stdio.h>

static int fail(int32_t rc)
{
    fprintf(stderr, "Error %d: %s\n", (int)rc, tarnell_last_error());
    return 1;
}

/* Exit status: 0 when the list was printed, 1 when the library reported an error, 2 for a missing
   argument. */
int main(int argc, char** argv)
{
    TarnellData* data = NULL;
    TarnellDiskList* list = NULL;
    int32_t rc, count = 0, i;

    if (argc < 2) {
        fprintf(stderr, "usage: %s CATALOGUE [PASSWORD]\n", argv[0]);
        return 2;
    }
    if ((rc = tarnell_data_new(&data)) != 0)
        return fail(rc);
    tarnell_data_set_database_path(data, argv[1]);
    if (argc > 2)
        tarnell_data_set_database_password(data, argv[2]);

    /* The && stops at the first failure, leaving its code in rc; the list is asked for only once
       the catalogue is open, and is released only in this branch. */
    if ((rc = tarnell_data_open_database(data)) == 0 && (rc = tarnell_data_get_disk_list(data, &list, NULL)) == 0) {
        tarnell_disklist_count(list, &count);
        for (i = 0; i < count; ++i) {
            /* Declared inside the loop so each disk starts from null handles; the strings and the
               disk are given back before the next turn. */
            TarnellDisk* disk = NULL;
            int32_t id = 0, files = 0;
            double size = 0;
            char *title = NULL, *category = NULL, *sizeText = NULL;

            tarnell_disklist_item(list, i, &disk);
            tarnell_disk_get_id(disk, &id);
            tarnell_disk_get_title(disk, &title);
            tarnell_disk_get_category(disk, &category);
            tarnell_disk_get_number_of_items(disk, &files);
            tarnell_disk_get_total_size(disk, &size);
            tarnell_data_formated_bytes(data, size, &sizeText);
            /* The number is padded to four digits: 7 prints as 0007, 12345 in full. */
            printf("%04d  %s  [%s]  %d files, %s\n", (int)id, title, category, (int)files, sizeText);
            tarnell_free(title);
            tarnell_free(category);
            tarnell_free(sizeText);
            tarnell_disk_release(disk);
        }
        tarnell_disklist_release(list);
    }
    /* The message is fetched before the release below, which is another library call. */
    if (rc != 0)
        fail(rc);
    tarnell_data_release(data);
    return rc != 0;
}
