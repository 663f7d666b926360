/*
 * Maps each error kind to the message text the page shows.
 */
#include "core/errors.hpp"

namespace stowage {

// Kinds without a carried text ignore detail_; a kind value outside the listed enumerators falls
// through the switch and shows detail_ alone.
std::string AppError::display() const {
    switch (kind_) {
        case Kind::Crypto: return "加密错误: " + detail_;
        case Kind::Database: return "数据库错误: " + detail_;
        case Kind::Serialize: return "序列化错误: " + detail_;
        case Kind::MasterPasswordNotSet: return "主密码未设置";
        case Kind::MasterPasswordWrong: return "主密码错误";
        case Kind::AppLocked: return "应用已锁定";
        case Kind::NotFound: return "未找到记录: " + detail_;
        case Kind::Import: return "导入失败: " + detail_;
        case Kind::Backup: return "备份失败: " + detail_;
        case Kind::MasterKeyDamaged: return "主密码记录已损坏: " + detail_;
        case Kind::MasterKeyIntact: return "主密码记录完好，不能重新设置；请先解锁";
        case Kind::PasswordTooShort: return "主密码至少需要 8 个字符";
        case Kind::FileRefused: return "未能添加: " + detail_;
    }
    return detail_;
}

}  // namespace stowage
