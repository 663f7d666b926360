import { describe, expect, it } from 'vitest';
import { errorText } from './errorText';

describe('errorText', () => {
  it.each([
    ['命令 update_item 的参数 req 无效: invalid value: integer `99999999999`, expected i32', '数据格式不对，操作没有完成'],
    ['命令 unlock 缺少参数 password', '数据格式不对，操作没有完成'],
    ['导入失败: 不是有效的 JSON: parse error at line 1, column 2', '导入失败：文件不是有效的 JSON 文件'],
    ['导入失败: 第 3 项: field `id`: 不是 UUID 形式: "x"', '导入失败：文件的第 3 项无法读取'],
    ['数据库错误: 磁盘已满，更改未保存 (database or disk is full)', '磁盘已满，更改没有保存'],
    ['数据库错误: disk I/O error', '读写数据文件时出错，更改可能没有保存'],
    ['未找到记录: 0d5c…', '这件物品已不存在，可能已被删除'],
  ])('%s reads as %s, with the text kept as detail', (text, message) => {
    expect(errorText(text)).toEqual({ message, detail: text });
  });

  it.each(['主密码错误', '应用已锁定', '两次密码不一致', '导入失败: 文件过大（超过 200 MB）'])('%s is shown as it is', (text) => {
    expect(errorText(text)).toEqual({ message: text });
  });
});
