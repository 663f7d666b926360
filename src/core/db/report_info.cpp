/*
 * Reads and saves the single report-info row, always stored under id 1, each call holding the
 * database lock.
 */
#include "core/db/database.hpp"

namespace stowage {

Result<ReportInfo> Database::get_report_info() const {
    auto [guard, db] = lock();
    auto row =
        sql::first_row(db, "SELECT owner, address, insurer, policy_number FROM report_info WHERE id = 1",
                       [](const sql::Statement& s) -> Result<ReportInfo> {
                           ReportInfo info;
                           if (auto ok = s.read_all(info.owner, info.address, info.insurer, info.policy_number); !ok)
                               return std::unexpected(ok.error());
                           return info;
                       });
    if (!row) return std::unexpected(row.error());
    // No row yet gives a default ReportInfo, so a fresh database reads as empty rather than
    // failing; a query or read error is passed on.
    return std::move(*row).value_or(ReportInfo{});
}

Status Database::save_report_info(const ReportInfo& info) const {
    auto [guard, db] = lock();
    // Replacing row 1 keeps at most one row.
    return sql::execute(db,
                        "INSERT OR REPLACE INTO report_info (id, owner, address, insurer, policy_number) "
                        "VALUES (1, ?1, ?2, ?3, ?4)",
                        info.owner, info.address, info.insurer, info.policy_number);
}

}  // namespace stowage
