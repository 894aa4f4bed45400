#pragma once

class LinkGridModel;
class TDataModule1;
class WorkHost;

// The listing: every stored link, in the store's order, becomes one data row of the link grid
// with an unticked selection box; the grid keeps no other data rows. Hides the progress bar at
// the end, which also ends an import.
void listStoredLinks(TDataModule1& store, LinkGridModel& grid, WorkHost& host);
