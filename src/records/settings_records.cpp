/*
 * Binds the generic JSON codec to the settings records, so callers get a fixed layout: pretty for
 * the file, compact for one backup run.
 */
#include "records/settings_records.h"

namespace tamsel {

AppConfig default_app_config() { return AppConfig{}; }

json::ReadResult<AppConfig> read_settings_text(std::string_view text) { return json::read_text<AppConfig>(text); }

std::string write_settings_text(const AppConfig& config) { return json::to_pretty(config); }

std::string backup_record_to_compact(const BackupRecord& record) { return json::to_compact(record); }

}  // namespace tamsel
