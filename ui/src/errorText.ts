/**
 * The core's error texts say what failed in the terms of the program ("命令
 * update_item 的参数 req 无效: invalid value: …"). The user reads a sentence of
 * their own first; the core's text follows as the details, for a report.
 */
export interface ErrorText {
  message: string;
  /** The core's own text, when the message says it otherwise. */
  detail?: string;
}

type Rule = [pattern: RegExp, message: string | ((match: RegExpMatchArray) => string)];

const RULES: Rule[] = [
  [/^命令 \S+ (缺少参数|的参数)/, '数据格式不对，操作没有完成'],
  [/^数据库错误: .*磁盘已满/, '磁盘已满，更改没有保存'],
  [/^数据库错误: .*只读/, '数据文件只能读取，更改没有保存'],
  [/^数据库错误: /, '读写数据文件时出错，更改可能没有保存'],
  [/^加密错误: /, '处理密钥时出错'],
  [/^序列化错误: /, '整理数据时出错'],
  [/^未找到记录: /, '这件物品已不存在，可能已被删除'],
  [/^导入失败: 不是有效的 JSON/, '导入失败：文件不是有效的 JSON 文件'],
  [/^导入失败: 不是导出文件/, '导入失败：这不是本程序导出的文件'],
  [/^导入失败: (第 \d+ 项)/, (m) => `导入失败：文件的${m[1]}无法读取`],
  [/^备份失败: /, '备份操作没有完成'],
  [/^内部错误: /, '程序内部出错，操作没有完成'],
];

export function errorText(text: string): ErrorText {
  for (const [pattern, message] of RULES) {
    const match = text.match(pattern);
    if (match) return { message: typeof message === 'string' ? message : message(match), detail: text };
  }
  return { message: text };
}
